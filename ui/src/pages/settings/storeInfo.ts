// The store information form and the settings keys behind it.

export const INDUSTRY_OPTIONS: readonly string[] = [
  '美容', 'SPA', '美发', '美甲美睫纹绣', '美甲', '美睫', '美体', '养生', '皮肤管理', '医美', '半永久纹绣',
  '祛痘祛斑', '瘦身减肥', '足浴按摩', '采耳推拿', '美容美发', '美容美体', '产后修复', '抗衰中心', '脱毛',
  '瑜伽普拉提', '化妆造型', '口腔牙科', '中医康养', '洗脸吧', '头疗康养', '心灵疗愈', '汗蒸汤泉', '茶道馆',
  '宠物店', '综合门店',
];

export interface StoreInfoValues {
  storeName: string;
  industry: string;
  address: string;
  phone: string;
  /** Opening and closing time "HH:mm", when the range picker holds both. */
  hours: [string, string] | null;
  description: string;
  logo: string;
}

type SettingsReply = Record<string, unknown>;

function textOr(settings: SettingsReply, key: string, fallback: string): string {
  const v = settings[key];
  return typeof v === 'string' && v !== '' ? v : fallback;
}

/** The form's values on load: an absent or empty key takes the field's default. */
export function valuesFromSettings(settings: SettingsReply): StoreInfoValues {
  return {
    storeName: textOr(settings, 'store_name', ''),
    industry: textOr(settings, 'industry_type', '美容'),
    address: textOr(settings, 'store_address', ''),
    phone: textOr(settings, 'store_phone', ''),
    hours: [textOr(settings, 'business_hours_start', '09:00'), textOr(settings, 'business_hours_end', '21:00')],
    description: textOr(settings, 'store_description', ''),
    logo: textOr(settings, 'store_logo', ''),
  };
}

/**
 * The writes of one save, in order. The hours only when both times are set,
 * the description only when the field holds a value, the logo only when one
 * is present; everything else always, as typed.
 */
export function settingsWrites(v: {
  storeName?: string;
  industry?: string;
  address?: string;
  phone?: string;
  hours?: [string, string] | null;
  description?: string | null;
  logo?: string;
}): { key: string; value: string }[] {
  const writes = [
    { key: 'store_name', value: v.storeName || '' },
    { key: 'store_address', value: v.address || '' },
    { key: 'store_phone', value: v.phone || '' },
    { key: 'industry_type', value: v.industry || '美容' },
  ];
  if (v.hours && v.hours[0] && v.hours[1]) {
    writes.push({ key: 'business_hours_start', value: v.hours[0] }, { key: 'business_hours_end', value: v.hours[1] });
  }
  if (v.description !== undefined && v.description !== null) writes.push({ key: 'store_description', value: v.description });
  if (v.logo) writes.push({ key: 'store_logo', value: v.logo });
  return writes;
}
