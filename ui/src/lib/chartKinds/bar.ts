// Column charts and the axes they stand on (the plain grid: the axis pointer comes with the
// tooltip, for charts that have one).
import { BarChart } from 'echarts/charts';
import { GridSimpleComponent } from 'echarts/components';

export const parts = [BarChart, GridSimpleComponent];
