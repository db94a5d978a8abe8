// Chinese month and weekday names, Monday weeks (the zh-cn locale), relative times and the
// quarter for every page.
import dayjs from 'dayjs';
import 'dayjs/locale/zh-cn';
import quarterOfYear from 'dayjs/plugin/quarterOfYear';
import relativeTime from 'dayjs/plugin/relativeTime';

dayjs.extend(relativeTime);
dayjs.extend(quarterOfYear);
dayjs.locale('zh-cn');
