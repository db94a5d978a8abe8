// The four AI modules as both workbenches draw their cards: the desktop grid and the phone list
// share each module's title, colours and icon.
import type { ReactNode } from 'react';
import { BulbOutlined, RiseOutlined, ShoppingCartOutlined, TeamOutlined } from '@ant-design/icons';

export type AiModuleKey = 'customer' | 'sales' | 'marketing' | 'forecast';

export interface AiModuleLook {
  key: AiModuleKey;
  icon: ReactNode;
  title: string;
  desc: string;
  tags: string[];
  gradient: string;
  lightBg: string;
  darkBg: string;
  iconColor: string;
  /** The key the module's commands ask for on the bridge: the module shows only to its holders. */
  permission: string;
}

export const AI_MODULES: readonly AiModuleLook[] = [
  {
    key: 'customer',
    permission: 'ai.customer_insight',
    icon: <TeamOutlined />,
    title: 'AI 客户洞察',
    desc: '看透客户，精准关怀',
    tags: ['客户画像', '智能关怀'],
    gradient: 'linear-gradient(135deg, #667eea 0%, #764ba2 100%)',
    lightBg: 'linear-gradient(135deg, #eef2ff 0%, #f5f3ff 100%)',
    darkBg: 'linear-gradient(135deg, #1e1b4b 0%, #312e81 100%)',
    iconColor: '#7C6EEA',
  },
  {
    key: 'sales',
    permission: 'ai.sales_marketing',
    icon: <ShoppingCartOutlined />,
    title: 'AI 业绩引擎',
    desc: '推荐到成交，一条龙闭环',
    tags: ['智能推荐', '沉睡唤醒', '销售话术'],
    gradient: 'linear-gradient(135deg, #f093fb 0%, #f5576c 100%)',
    lightBg: 'linear-gradient(135deg, #fff1f2 0%, #fef3c7 100%)',
    darkBg: 'linear-gradient(135deg, #4c0519 0%, #78350f 100%)',
    iconColor: '#F5576C',
  },
  {
    key: 'marketing',
    permission: 'ai.sales_marketing',
    icon: <BulbOutlined />,
    title: 'AI 营销工坊',
    desc: '爆款文案，一键生成',
    tags: ['朋友圈', '小红书', '活动推广'],
    gradient: 'linear-gradient(135deg, #fbc2eb 0%, #a6c1ee 100%)',
    lightBg: 'linear-gradient(135deg, #fdf2f8 0%, #eff6ff 100%)',
    darkBg: 'linear-gradient(135deg, #4a1d6e 0%, #1e3a5f 100%)',
    iconColor: '#A6C1EE',
  },
  {
    key: 'forecast',
    permission: 'ai.business_compass',
    icon: <RiseOutlined />,
    title: 'AI 经营罗盘',
    desc: '全维度经营诊断，AI 给方案',
    tags: ['六维评分', '经营建议', '情景模拟'],
    gradient: 'linear-gradient(135deg, #43e97b 0%, #38f9d7 100%)',
    lightBg: 'linear-gradient(135deg, #ecfdf5 0%, #f0fdfa 100%)',
    darkBg: 'linear-gradient(135deg, #064e3b 0%, #134e4a 100%)',
    iconColor: '#10B981',
  },
];
