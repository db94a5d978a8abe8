// The typed command map: each command by name, with the arguments a page passes and the answer
// it gets back. `callCommand` checks a listed name's arguments and types its answer. The map is
// the one generated from the registry's rows (commands.gen.ts), with the family files' entries in
// place of their generated ones: those hold only the page's own forms over it. Every name the
// web interface calls is listed (commandMap.test.ts keeps it so).
import type { GeneratedCommands } from '../commands.gen';
import type { AdminCommands } from './admin';
import type { AiCommands } from './ai';
import type { AnalyticsCommands } from './analytics';
import type { AppointmentCommands } from './appointment';
import type { AuthCommands } from './auth';
import type { CustomerCommands } from './customer';
import type { InventoryCommands } from './inventory';
import type { NotificationCommands } from './notification';
import type { OrderCommands } from './order';
import type { SettingsCommands } from './settings';
import type { StaffCommands } from './staff';
import type { StoreCommands } from './store';

export type { CommandSpec, Enveloped, Paged } from './spec';

/** The pages' own forms of some commands, each taking the place of the generated entry. */
interface HandCommands
  extends AuthCommands,
    SettingsCommands,
    NotificationCommands,
    AnalyticsCommands,
    OrderCommands,
    AppointmentCommands,
    CustomerCommands,
    InventoryCommands,
    StaffCommands,
    AdminCommands,
    StoreCommands,
    AiCommands {}

export interface CommandMap extends Omit<GeneratedCommands, keyof HandCommands>, HandCommands {}

/** The argument list of a command: none when it takes nothing, else its one argument object. */
export type CommandArgsOf<K extends keyof CommandMap> = CommandMap[K]['args'] extends void ? [] : [args: CommandMap[K]['args']];
export type CommandAnswer<K extends keyof CommandMap> = CommandMap[K]['answer'];
