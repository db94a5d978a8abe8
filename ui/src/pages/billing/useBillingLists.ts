// The desktop cashier's opening loads, all at once; each fills its own list, and a failed one
// stays empty (the customers and items say so).
import { useEffect, useState } from 'react';
import { App as KitApp } from 'antd';
import dayjs from 'dayjs';
import { isBookable } from '@/features/appointment/booking';
import { DATE_FORMAT } from '@/lib/format';
import { callCommand } from '@/shell/bridge';
import type { AppointmentWithDetails } from '@/shell/records.gen';
import { collectPages, unwrapList, unwrapPage } from '@/shell/reply';
import type { CustomerRecord } from '@/features/customer/records';
import type { ProductRecord } from '@/features/inventory/stock';
import { customerOption, goodsOption, openBookings, serviceOption, type CustomerOption, type GoodsOption, type ServiceOption, type Technician } from './model';

const PRODUCT_PAGE = 100;

/** Every active product of a type, page by page until the catalogue's total. */
const loadAllProducts = (productType: string) => collectPages<ProductRecord>((page) => callCommand('get_products', { productType, page, perPage: PRODUCT_PAGE }));

export interface BillingLists {
  customers: CustomerOption[];
  services: ServiceOption[];
  goods: GoodsOption[];
  employees: Technician[];
  appointments: AppointmentWithDetails[];
}

export function useBillingLists(): BillingLists {
  const { message } = KitApp.useApp();
  const [customers, setCustomers] = useState<CustomerOption[]>([]);
  const [services, setServices] = useState<ServiceOption[]>([]);
  const [goods, setGoods] = useState<GoodsOption[]>([]);
  const [employees, setEmployees] = useState<Technician[]>([]);
  const [appointments, setAppointments] = useState<AppointmentWithDetails[]>([]);

  useEffect(() => {
    let live = true;
    callCommand('get_customers', { page: 1, perPage: 100 }).then(
      (r) => live && setCustomers(unwrapPage<CustomerRecord>(r).rows.map(customerOption)),
      () => live && message.error('加载客户列表失败'),
    );
    loadAllProducts('service').then(
      (rows) => live && setServices(rows.map(serviceOption)),
      () => live && message.error('加载服务列表失败'),
    );
    loadAllProducts('product').then(
      (rows) => live && setGoods(rows.map(goodsOption)),
      () => live && message.error('加载产品列表失败'),
    );
    callCommand('get_employees', {}).then(
      (r) =>
        live &&
        setEmployees(
          unwrapList<Record<string, unknown>>(r)
            .filter(isBookable)
            .map((e) => ({ id: String(e.id ?? ''), name: typeof e.name === 'string' ? e.name : '', role: typeof e.role === 'string' ? e.role : '' }))
            .filter((e) => e.name !== ''),
        ),
      () => undefined,
    );
    // Today's bookings still to be paid: confirmed, in service, or completed without a sale.
    const today = dayjs().format(DATE_FORMAT);
    Promise.all([
      callCommand('get_appointments', { date: today }),
      callCommand('get_orders', { page: 1, perPage: 100, date_range: `${today},${today}` }).then(
        (r) => unwrapPage<Record<string, unknown>>(r).rows,
        () => [],
      ),
    ]).then(
      ([r, orders]) => live && setAppointments(openBookings(Array.isArray(r) ? (r as AppointmentWithDetails[]) : [], orders)),
      () => undefined,
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { customers, services, goods, employees, appointments };
}
