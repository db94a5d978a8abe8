// Whole records for the tests, every member as the native side writes it, with the test's own
// values over them: a fixture that leaves a member out would let a page reading it by a wrong
// name pass.
import type { Order, OrderDetail, OrderItem } from '@/shell/records.gen';

export const anOrder = (over: Partial<Order> = {}): Order => ({
  id: 'o',
  order_no: 'NO1',
  customer_id: null,
  total_amount: 100,
  discount_amount: 0,
  final_amount: 100,
  points_used: 0,
  points_earned: 0,
  status: 'completed',
  payment_status: 'paid',
  notes: '',
  created_at: '2025-03-01 10:00:00',
  created_by: '',
  ...over,
});

export const anOrderItem = (over: Partial<OrderItem> = {}): OrderItem => ({
  id: 'i',
  order_id: 'o',
  type: 'service',
  item_id: 's',
  item_name: '',
  price: 0,
  quantity: 1,
  discount_rate: 1,
  subtotal: 0,
  technician_id: null,
  commission_rate: 0,
  commission_amount: 0,
  notes: '',
  created_at: '2025-03-01 10:00:00',
  ...over,
});

export const anOrderDetail = (over: Partial<OrderDetail> = {}): OrderDetail => ({ order: anOrder(), items: [], payments: [], customer_name: null, ...over });
