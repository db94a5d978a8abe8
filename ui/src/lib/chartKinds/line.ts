// Line charts and the axes they stand on (the plain grid, as for columns).
import { LineChart } from 'echarts/charts';
import { GridSimpleComponent } from 'echarts/components';

export const parts = [LineChart, GridSimpleComponent];
