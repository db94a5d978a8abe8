// The tooltip, for charts whose option has one.
import { TooltipComponent } from 'echarts/components';

export const parts = [TooltipComponent];
