// The marketing workshop's state for the life of the web interface: the open platform, the
// industry's scenarios, the last generation's cards, and two libraries kept in this browser's
// local storage (the AI's suggested scenarios per platform, the saved materials). Nothing here
// is sent to the store PC.
import { create } from 'zustand';
import { PLATFORM_CODES, type PlatformCode } from '@/lib/platformSpecs';
import { callCommand } from '@/shell/bridge';
import { unwrapList, unwrapObject } from '@/shell/reply';
import { charLength, type GeneratedContent } from '@/features/ai/cards';

export const SCENARIOS_KEY = 'ai_marketing_platform_scenarios';
export const MATERIALS_KEY = 'ai_marketing_materials_v2';

export const DEFAULT_INDUSTRY_SCENARIOS = ['项目种草', '客户好评', '效果对比', '人设日常', '生活分享', '护肤干货', '限时特惠', '新品上线'];

export interface Material {
  platform: string;
  category: string;
  content: string;
  title?: string;
  style: string;
  isFavorite: boolean;
  id: string;
  timestamp: number;
  usageCount: number;
}

function readJson(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined; // storage disabled or not JSON: read as empty
  }
}

function writeJson(key: string, value: unknown) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or disabled: the library lives on in memory
  }
}

export function readScenarios(): Partial<Record<PlatformCode, string[]>> {
  const v = readJson(SCENARIOS_KEY);
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return {};
  const out: Partial<Record<PlatformCode, string[]>> = {};
  for (const code of PLATFORM_CODES) {
    const list = (v as Record<string, unknown>)[code];
    if (Array.isArray(list)) out[code] = list.map((s) => String(s));
  }
  return out;
}

export function readMaterials(): Material[] {
  const v = readJson(MATERIALS_KEY);
  return Array.isArray(v) ? (v.filter((m) => typeof m === 'object' && m !== null) as Material[]) : [];
}

/** The industry's scenario labels from its `marketing_scenarios` value. */
export function industryScenarios(value: string | undefined): string[] {
  if (!value) return DEFAULT_INDUSTRY_SCENARIOS;
  try {
    const v = JSON.parse(value);
    return Array.isArray(v) ? v.map((s) => String(s)) : DEFAULT_INDUSTRY_SCENARIOS;
  } catch {
    return DEFAULT_INDUSTRY_SCENARIOS;
  }
}

const randomTail = () =>
  Array.from({ length: 4 }, () => Math.floor(Math.random() * 36).toString(36)).join('');

interface MarketingState {
  activePlatform: PlatformCode;
  industryConfig: { marketingScenarios: string[] };
  industryLoaded: boolean;
  generatedContents: GeneratedContent[];
  platformScenarios: Partial<Record<PlatformCode, string[]>>;
  materials: Material[];
  setActivePlatform: (p: PlatformCode) => void;
  loadIndustryConfig: () => Promise<void>;
  setGeneratedContents: (list: GeneratedContent[]) => void;
  updateGeneratedContent: (id: string, field: 'title' | 'content', value: string) => void;
  setPlatformScenarios: (p: PlatformCode, list: string[]) => void;
  addMaterial: (m: Omit<Material, 'id' | 'timestamp' | 'usageCount' | 'isFavorite' | 'style'>) => void;
  removeMaterial: (id: string) => void;
  toggleFavorite: (id: string) => void;
}

let loading: Promise<void> | null = null;

export const useMarketingStore = create<MarketingState>()((set, get) => ({
  activePlatform: 'moments',
  industryConfig: { marketingScenarios: [] },
  industryLoaded: false,
  generatedContents: [],
  platformScenarios: readScenarios(),
  materials: readMaterials(),
  setActivePlatform: (activePlatform) => set({ activePlatform }),
  loadIndustryConfig: () => {
    if (get().industryLoaded) return Promise.resolve();
    loading ??= (async () => {
      try {
        const settings = unwrapObject(await callCommand('get_settings'));
        const industry = typeof settings.industry_type === 'string' && settings.industry_type !== '' ? settings.industry_type : 'beauty';
        const rows = unwrapList<{ config_key: string; config_value: string }>(
          await callCommand('list_industry_ai_configs', { industry_type: industry }),
        );
        const value = rows.find((r) => r.config_key === 'marketing_scenarios')?.config_value;
        set({ industryConfig: { marketingScenarios: industryScenarios(value) } });
      } catch {
        // silent: the panels use their own lists
      }
      set({ industryLoaded: true });
    })();
    return loading;
  },
  setGeneratedContents: (generatedContents) => set({ generatedContents }),
  updateGeneratedContent: (id, field, value) =>
    set({
      generatedContents: get().generatedContents.map((c) =>
        c.id !== id ? c : field === 'content' ? { ...c, content: value, charCount: charLength(value) } : { ...c, title: value },
      ),
    }),
  setPlatformScenarios: (p, list) => {
    const platformScenarios = { ...get().platformScenarios, [p]: list };
    set({ platformScenarios });
    writeJson(SCENARIOS_KEY, platformScenarios);
  },
  addMaterial: (m) => {
    const now = Date.now();
    const material: Material = {
      platform: m.platform,
      category: m.category,
      content: m.content,
      ...(m.title === undefined ? {} : { title: m.title }),
      style: '',
      isFavorite: false,
      id: `mat_${now}_${randomTail()}`,
      timestamp: now,
      usageCount: 0,
    };
    const materials = [material, ...get().materials];
    set({ materials });
    writeJson(MATERIALS_KEY, materials);
  },
  removeMaterial: (id) => {
    const materials = get().materials.filter((m) => m.id !== id);
    set({ materials });
    writeJson(MATERIALS_KEY, materials);
  },
  toggleFavorite: (id) => {
    const materials = get().materials.map((m) => (m.id === id ? { ...m, isFavorite: !m.isFavorite } : m));
    set({ materials });
    writeJson(MATERIALS_KEY, materials);
  },
}));
