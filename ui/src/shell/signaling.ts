// One WebSocket per phone or tablet to the store PC, through which the
// cashier asks this device to collect a customer's signature.
import { readStored, writeStored } from '@/lib/storage';
import { getAuthToken, getServerUrl } from './bridge';

export interface SignatureRequest {
  order_id: string;
  order_no?: string;
  customer_name?: string;
  amount?: number;
}

const PING_INTERVAL_MS = 30_000;
const RECONNECT_DELAY_MS = 5_000;

let socket: WebSocket | null = null;
let reconnectTimer: ReturnType<typeof setTimeout> | null = null;
let pingTimer: ReturnType<typeof setInterval> | null = null;
let handler: ((request: SignatureRequest) => void) | null = null;
let connecting = false;

export function getSignalingDeviceId(): string {
  let id = readStored('signalingDeviceId');
  if (!id) {
    id = `device-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 7)}`;
    writeStored('signalingDeviceId', id);
  }
  return id;
}

/** ws(s)://<server>/api/ws?device_id=..&device_name=手机[&auth_token=..] */
export function signalingUrl(server: string, deviceId: string, token: string | null): string {
  const base = server.replace(/^http:\/\//, 'ws://').replace(/^https:\/\//, 'wss://');
  const query = new URLSearchParams({ device_id: deviceId, device_name: '手机' });
  if (token) query.set('auth_token', token);
  return `${base}/api/ws?${query.toString()}`;
}

function stopPing(): void {
  if (pingTimer !== null) clearInterval(pingTimer);
  pingTimer = null;
}

function scheduleReconnect(): void {
  if (reconnectTimer !== null) clearTimeout(reconnectTimer);
  reconnectTimer = setTimeout(() => {
    reconnectTimer = null;
    connectSignaling();
  }, RECONNECT_DELAY_MS);
}

export function connectSignaling(): void {
  if (socket && (socket.readyState === WebSocket.OPEN || socket.readyState === WebSocket.CONNECTING)) return;
  if (connecting) return;
  connecting = true;
  let ws: WebSocket;
  try {
    ws = new WebSocket(signalingUrl(getServerUrl(), getSignalingDeviceId(), getAuthToken()));
  } catch {
    connecting = false;
    scheduleReconnect();
    return;
  }
  socket = ws;
  ws.onopen = () => {
    console.log('[Signaling] Connected');
    connecting = false;
    stopPing();
    pingTimer = setInterval(() => {
      if (ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify({ type: 'ping' }));
    }, PING_INTERVAL_MS);
  };
  ws.onmessage = (event) => {
    let message: { type?: unknown; order_id?: string; order_no?: string; customer_name?: string; amount?: number };
    try {
      message = JSON.parse(String(event.data));
    } catch {
      return;
    }
    if (message?.type !== 'signature_request' || !handler) return;
    console.log('[Signaling] Signature request:', message.order_id);
    handler({
      order_id: message.order_id as string,
      order_no: message.order_no,
      customer_name: message.customer_name,
      amount: message.amount,
    });
  };
  ws.onclose = () => {
    connecting = false;
    stopPing();
    if (socket === ws) socket = null;
    scheduleReconnect();
  };
  ws.onerror = () => {
    connecting = false;
  };
}

export function setSignatureRequestHandler(fn: ((request: SignatureRequest) => void) | null): void {
  handler = fn;
}

export function disconnectSignaling(): void {
  if (reconnectTimer !== null) clearTimeout(reconnectTimer);
  reconnectTimer = null;
  stopPing();
  if (socket) {
    // Detach first so this close schedules no reconnect.
    socket.onclose = null;
    socket.onerror = null;
    socket.onmessage = null;
    socket.close();
    socket = null;
  }
  connecting = false;
  handler = null;
}
