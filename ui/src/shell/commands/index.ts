// The typed command map: each family's commands by name, with the arguments a page passes and
// the answer it gets back. `callCommand` checks a listed name's arguments and types its answer.
// Every name the web interface calls is listed (commandMap.test.ts keeps it so).
import type { AdminCommands } from './admin';
import type { AiCommands } from './ai';
import type { AnalyticsCommands } from './analytics';
import type { AppointmentCommands } from './appointment';
import type { AuthCommands } from './auth';
import type { CustomerCommands } from './customer';
import type { EmployeeCommands } from './employee';
import type { InventoryCommands } from './inventory';
import type { NotificationCommands } from './notification';
import type { OrderCommands } from './order';
import type { SettingsCommands } from './settings';
import type { StaffCommands } from './staff';
import type { StoreCommands } from './store';

export type { CommandSpec, Enveloped, Paged } from './spec';

export interface CommandMap
  extends AuthCommands,
    SettingsCommands,
    NotificationCommands,
    AnalyticsCommands,
    OrderCommands,
    EmployeeCommands,
    AppointmentCommands,
    CustomerCommands,
    InventoryCommands,
    StaffCommands,
    AdminCommands,
    StoreCommands,
    AiCommands {}

/** The argument list of a command: none when it takes nothing, else its one argument object. */
export type CommandArgsOf<K extends keyof CommandMap> = CommandMap[K]['args'] extends void ? [] : [args: CommandMap[K]['args']];
export type CommandAnswer<K extends keyof CommandMap> = CommandMap[K]['answer'];
