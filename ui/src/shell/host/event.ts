// The host's page library for events, loaded on demand by the route table
// only inside the desktop window.
import { invokeHost, registerHostCallback } from '../bridge';

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

export async function listen<T>(event: string, handler: (e: HostEvent<T>) => void): Promise<UnlistenFn> {
  const callbackId = registerHostCallback((raw) => handler(raw as HostEvent<T>), false);
  const eventId = await invokeHost<number>('plugin:event|listen', { event, handler: callbackId });
  return async () => {
    await invokeHost('plugin:event|unlisten', { event, eventId });
  };
}
