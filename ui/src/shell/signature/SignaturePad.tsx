// The customer's signature drawn on the device itself (the phone cashier, the tablet's signature
// page): a white area the width of its card and 200 px high whose surface follows the device pixel
// ratio, drawn with pointer events (finger or mouse) and never scrolling or zooming the page under
// the finger.
import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';

export interface SignaturePadHandle {
  clear(): void;
  isEmpty(): boolean;
  toDataUrl(): string;
}

const SETUP_DELAY_MS = 100;

export const SignaturePad = forwardRef<SignaturePadHandle>(function SignaturePad(_props, ref) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const drawing = useRef(false);
  const signed = useRef(false);

  const context = () => canvas.current?.getContext('2d') ?? null;

  // Sized once the step's layout has settled, so the on-screen size is the final one; a finger
  // that lands before then sizes it at once, so its stroke is never wiped by a later sizing.
  const ready = useRef(false);
  const setUp = () => {
    const c = canvas.current;
    if (!c || ready.current) return;
    ready.current = true;
    const ratio = window.devicePixelRatio || 1;
    const rect = c.getBoundingClientRect();
    c.width = Math.round(rect.width * ratio);
    c.height = Math.round(rect.height * ratio);
    const ctx = c.getContext('2d');
    if (ctx) {
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.strokeStyle = '#1F2937';
      ctx.lineWidth = 3;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
    }
    c.dataset.ready = 'true';
  };
  useEffect(() => {
    const timer = window.setTimeout(setUp, SETUP_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, []);

  useImperativeHandle(ref, () => ({
    clear() {
      const c = canvas.current;
      const ctx = context();
      if (c && ctx) {
        ctx.save();
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, c.width, c.height);
        ctx.restore();
      }
      signed.current = false;
    },
    isEmpty: () => !signed.current,
    toDataUrl: () => canvas.current?.toDataURL('image/png') ?? '',
  }));

  const point = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  };
  const start = (e: React.PointerEvent<HTMLCanvasElement>) => {
    e.preventDefault();
    setUp();
    const ctx = context();
    if (!ctx) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const p = point(e);
    ctx.beginPath();
    ctx.moveTo(p.x, p.y);
    drawing.current = true;
    signed.current = true;
  };
  const move = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (!drawing.current) return;
    e.preventDefault();
    const ctx = context();
    if (!ctx) return;
    const p = point(e);
    ctx.lineTo(p.x, p.y);
    ctx.stroke();
  };
  const end = () => {
    drawing.current = false;
  };

  return (
    <canvas
      ref={canvas}
      className="signature-pad"
      onPointerDown={start}
      onPointerMove={move}
      onPointerUp={end}
      onPointerLeave={end}
      onPointerCancel={end}
      style={{ display: 'block', width: '100%', height: 200, background: '#fff', border: '1px dashed #d9d9d9', borderRadius: 8, touchAction: 'none', boxSizing: 'border-box' }}
    />
  );
});
