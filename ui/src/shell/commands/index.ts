// The typed command map: each family's commands by name, with the arguments a page passes and
// the answer it gets back. `callCommand` checks a listed name's arguments and types its answer;
// a name not listed here still goes through untyped.
import type { AnalyticsCommands } from './analytics';
import type { AppointmentCommands } from './appointment';
import type { AuthCommands } from './auth';
import type { EmployeeCommands } from './employee';
import type { NotificationCommands } from './notification';
import type { OrderCommands } from './order';
import type { SettingsCommands } from './settings';

export type { CommandSpec } from './spec';

export interface CommandMap
  extends AuthCommands,
    SettingsCommands,
    NotificationCommands,
    AnalyticsCommands,
    OrderCommands,
    EmployeeCommands,
    AppointmentCommands {}

/** The argument list of a command: none when it takes nothing, else its one argument object. */
export type CommandArgsOf<K extends keyof CommandMap> = CommandMap[K]['args'] extends void ? [] : [args: CommandMap[K]['args']];
export type CommandAnswer<K extends keyof CommandMap> = CommandMap[K]['answer'];
