// The dialog that records a service for the chosen customer.
import { DatePicker, Input, Modal } from 'antd';
import { EditOutlined, InfoCircleOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { useBeautyColors } from '@/shell/themeStore';
import type { Insights } from './useInsights';

/** 录入服务记录: date, item and notes, which the AI turns into memory entries. */
export function ServiceRecordDialog({ ins }: { ins: Insights }) {
  const colors = useBeautyColors();
  const { dialog, setDialog, date, setDate, item, setItem, notes, setNotes, extracting, extract } = ins;
  return (
    <Modal
      title={
        <span>
          <EditOutlined style={{ color: '#52C41A' }} /> 录入服务记录
        </span>
      }
      open={dialog}
      width={560}
      okText={extracting ? 'AI 提取中...' : '录入并提取'}
      okButtonProps={{ loading: extracting, className: 'ai-record-ok' }}
      onOk={extract}
      onCancel={() => setDialog(false)}
    >
      <div className="ai-record-dialog" style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        <div>
          <div>服务日期</div>
          <DatePicker className="ai-record-date" value={dayjs(date, DATE_FORMAT)} allowClear={false} onChange={(d) => d && setDate(d.format(DATE_FORMAT))} />
        </div>
        <div>
          <div>服务项目</div>
          <Input className="ai-record-item" value={item} placeholder="例：深层清洁面部护理、指甲加固美甲、头皮SPA" onChange={(e) => setItem(e.target.value)} />
        </div>
        <div>
          <div>服务备注</div>
          <Input.TextArea
            className="ai-record-notes"
            value={notes}
            autoSize={{ minRows: 5, maxRows: 10 }}
            placeholder={['记录服务过程中的观察和细节，如：', '- 客户反馈皮肤最近较干', '- 使用了某某产品，效果不错', '- 客户提到下周要出差', '- 建议下次做补水项目'].join('\n')}
            onChange={(e) => setNotes(e.target.value)}
          />
        </div>
        <div style={{ color: colors.secondaryText, fontSize: 13 }}>
          <InfoCircleOutlined /> 提交后 AI 会自动从记录中提取客户偏好、健康状况、后续建议等关键信息，存入记忆库供后续分析使用。
        </div>
      </div>
    </Modal>
  );
}
