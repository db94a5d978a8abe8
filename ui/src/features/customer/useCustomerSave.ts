// The one save flow of a customer's add and edit form, behind the desktop form and the phone
// dialog: the form's rules first, then create_customer or update_customer with the data the
// caller's builder makes, busy while it runs and its outcome as a message.
import type { FormInstance } from 'antd';
import { App as KitApp } from 'antd';
import { callCommand } from '@/shell/bridge';
import type { CustomerData } from '@/shell/records.gen';
import { useSave } from '@/shell/useCommand';
import type { CustomerFormValues } from './customerData';

export interface CustomerSaveTexts {
  created: string;
  updated: string;
  /** Put before the error text, by whether the form edits. */
  failure: (editing: boolean) => string;
  /** True: a refused form shows its first field's message after the failure text, not only under the field. */
  reportInvalid?: boolean;
}

export interface CustomerSaveOptions {
  form: FormInstance<CustomerFormValues>;
  /** The customer edited; none adds one. */
  customer: { id: string } | null | undefined;
  canSeePhone: boolean;
  build: (values: CustomerFormValues, opts: { editing: boolean; canSeePhone: boolean }) => CustomerData;
  texts: CustomerSaveTexts;
  /** After a successful save. */
  onDone: () => void;
}

export function useCustomerSave({ form, customer, canSeePhone, build, texts, onDone }: CustomerSaveOptions) {
  const { message } = KitApp.useApp();
  const editing = Boolean(customer);
  const { busy, run } = useSave(
    async (data: CustomerData) => {
      if (customer) await callCommand('update_customer', { id: customer.id, data });
      else await callCommand('create_customer', { data });
    },
    { success: editing ? texts.updated : texts.created, failure: texts.failure(editing) },
  );

  const save = async () => {
    let values: CustomerFormValues;
    try {
      values = await form.validateFields();
    } catch (e) {
      const fields = (e as { errorFields?: { errors: string[] }[] }).errorFields ?? [];
      if (texts.reportInvalid) message.error(`${texts.failure(editing)}: ${fields[0]?.errors[0] ?? ''}`);
      return;
    }
    if (await run(build(values, { editing, canSeePhone }))) onDone();
  };

  return { saving: busy, save };
}
