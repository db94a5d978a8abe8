// Rings and pies: no axes.
import { PieChart } from 'echarts/charts';

export const parts = [PieChart];
