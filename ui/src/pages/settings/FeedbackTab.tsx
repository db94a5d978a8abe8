import { useState } from 'react';
import { App as KitApp, Button, Card, Form, Input, Radio } from 'antd';
import { BugOutlined, BulbOutlined, MessageOutlined, SendOutlined } from '@ant-design/icons';
import { callCommand } from '@/shell/bridge';
import { useBeautyColors } from '@/shell/themeStore';
import { useSave } from '@/shell/useCommand';
import { FEEDBACK_MAX_LENGTH, FEEDBACK_TYPES, feedbackRequest } from './feedback';

const TYPE_ICONS: Record<string, React.ReactNode> = {
  feature: <BulbOutlined />,
  bug: <BugOutlined />,
  other: <MessageOutlined />,
};

type FeedbackArgs = Extract<ReturnType<typeof feedbackRequest>, { args: unknown }>['args'];

const countChars = (text: string) => [...text].length;

/** The settings tab 建议反馈: the card 建议与反馈, sent to the maker through submit_feedback. */
export function FeedbackTab() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const [type, setType] = useState<string>('feature');
  const [content, setContent] = useState('');
  const [contact, setContact] = useState('');
  const sending = useSave(
    async (args: FeedbackArgs) => {
      const r = (await callCommand('submit_feedback', args)) as { success?: boolean } | null;
      // An answer without success counts as failed; its text is not shown.
      if (r?.success !== true) throw new Error('submit_feedback failed');
    },
    { success: '感谢您的反馈！我们会认真阅读每一条建议。', failure: '提交失败，请稍后重试', errorText: false },
  );

  const submit = async () => {
    const request = feedbackRequest(type, content, contact);
    if ('warning' in request) {
      message.warning(request.warning);
      return;
    }
    if (!(await sending.run(request.args))) return;
    setContent('');
    setContact('');
  };

  return (
    <Card variant="borderless" className="feedback-tab" title="建议与反馈">
      <p style={{ color: colors.secondaryText, marginTop: 0 }}>
        您的每一条建议我们都认真对待。如果您在使用中有任何想法或需要新功能，欢迎留言告诉我们，我们会在后续版本中优先考虑。
      </p>
      <Form layout="vertical">
        <Form.Item label="反馈类型">
          <Radio.Group value={type} onChange={(e) => setType(e.target.value)} aria-label="反馈类型">
            {FEEDBACK_TYPES.map((t) => (
              <Radio.Button key={t.value} value={t.value}>
                {TYPE_ICONS[t.value]} {t.label}
              </Radio.Button>
            ))}
          </Radio.Group>
        </Form.Item>
        <Form.Item label="反馈内容">
          <Input.TextArea
            rows={4}
            placeholder="请详细描述您的建议或遇到的问题..."
            value={content}
            onChange={(e) => setContent(e.target.value)}
            count={{ show: true, max: FEEDBACK_MAX_LENGTH, strategy: countChars }}
            aria-label="反馈内容"
          />
        </Form.Item>
        <Form.Item
          label={
            <span>
              联系方式 <span style={{ color: colors.secondaryText }}>（可选，方便我们回复您）</span>
            </span>
          }
        >
          <Input placeholder="手机号或微信号" value={contact} onChange={(e) => setContact(e.target.value)} aria-label="联系方式" />
        </Form.Item>
        <Button type="primary" block icon={<SendOutlined />} loading={sending.busy} onClick={() => void submit()}>
          提交反馈
        </Button>
      </Form>
    </Card>
  );
}
