// What the compass's panels share: the three kinds of advice and how long an error stays.
import type { ReactNode } from 'react';
import { BulbOutlined, ThunderboltOutlined, ToolOutlined } from '@ant-design/icons';

export const ERROR_SECONDS = 8;

export const ADVICE_KINDS: { field: 'business_advice' | 'marketing_advice' | 'management_advice'; label: string; icon: ReactNode; color: string }[] = [
  { field: 'business_advice', label: '经营建议', icon: <BulbOutlined />, color: '#B76E79' },
  { field: 'marketing_advice', label: '营销建议', icon: <ThunderboltOutlined />, color: '#D4A574' },
  { field: 'management_advice', label: '管理建议', icon: <ToolOutlined />, color: '#8B7355' },
];
