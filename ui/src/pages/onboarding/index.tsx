import { useEffect, useState } from 'react';
import { App as KitApp, Button, Spin, Steps } from 'antd';
import { ArrowRightOutlined, CheckCircleOutlined } from '@ant-design/icons';
import { Navigate, useNavigate } from 'react-router-dom';
import { isPhone, PHONE_REFUSAL } from '@/lib/fieldRules';
import { BackButton } from '@/shell/BackButton';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapList } from '@/shell/reply';
import { useCommand, useSave, useSaveGroup } from '@/shell/useCommand';
import { useBeautyColors } from '@/shell/themeStore';
import {
  CompletionStep,
  DEFAULT_END,
  DEFAULT_START,
  IndustryTemplateStep,
  StoreInfoStep,
  WelcomeStep,
  type IndustryTemplate,
  type StoreFields,
} from './steps';

const NO_TEMPLATES: IndustryTemplate[] = [];
const STEP_TITLES = ['欢迎', '门店', '行业', '完成'];

/** The typed hours, under the keys that check-in and check-out read. */
async function saveHours(fields: StoreFields): Promise<void> {
  await callCommand('update_setting', { key: 'business_hours_start', value: fields.start });
  await callCommand('update_setting', { key: 'business_hours_end', value: fields.end });
}

/** The first-run wizard: greeting, store basics, an optional industry template, completion. */
function Wizard() {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const navigate = useNavigate();
  const shellStoreName = useAppStore((s) => s.storeName);
  const setOnboardingCompleted = useAppStore((s) => s.setOnboardingCompleted);
  const loadStoreName = useAppStore((s) => s.loadStoreName);

  const [step, setStep] = useState(0);
  const [fields, setFields] = useState<StoreFields>({ name: '', address: '', phone: '', start: DEFAULT_START, end: DEFAULT_END });
  // Set when the user tries to go on with a phone the store would refuse; typing clears it.
  const [phoneRefusal, setPhoneRefusal] = useState<string | null>(null);
  const [selected, setSelected] = useState('');
  const [completed, setCompleted] = useState<ReadonlySet<number>>(new Set());

  // Without templates the step offers none.
  const templateLoad = useCommand(() => callCommand('get_industry_templates').then((reply) => unwrapList<IndustryTemplate>(reply), () => NO_TEMPLATES), []);
  const templates = templateLoad.data ?? NO_TEMPLATES;
  // Saving the store and applying a template wait for each other.
  const wizardWork = useSaveGroup();

  const markDone = (n: number) => setCompleted((prev) => new Set(prev).add(n));

  const storeSave = useSave(
    async () => {
      await callCommand('update_setting', { key: 'store_name', value: fields.name.trim() });
      if (fields.address !== '') await callCommand('update_setting', { key: 'store_address', value: fields.address });
      if (fields.phone !== '') await callCommand('update_setting', { key: 'store_phone', value: fields.phone });
      await saveHours(fields);
      // The side menu and the window title show the new name at once.
      await loadStoreName();
    },
    { failure: '保存门店信息失败', group: wizardWork },
  );
  const busy = wizardWork.busy;
  const saveStore = async () => {
    if (fields.phone !== '' && !isPhone(fields.phone)) {
      setPhoneRefusal(PHONE_REFUSAL);
      return;
    }
    if (await storeSave.run()) {
      markDone(1);
      setStep(2);
    }
  };

  const templateApply = useSave(
    async (templateId: string) => {
      await callCommand('apply_industry_template', { templateId });
      markDone(2);
      // The hours typed one step earlier stand over the template's.
      try {
        await saveHours(fields);
      } catch (error) {
        message.error(`保存门店信息失败: ${commandErrorText(error)}`);
      }
    },
    { failure: '应用模板失败', group: wizardWork },
  );
  const applyTemplate = async () => {
    if (selected === '') {
      setStep(3);
      return;
    }
    await templateApply.run(selected);
    setStep(3);
  };

  // A failure brings the button back, so the user can try again.
  const finishing = useSave(
    async () => {
      await callCommand('complete_onboarding');
      setOnboardingCompleted(true);
      // The owner is still logged in: the wizard ends in the store, not at another login.
      // The desktop guard reads the session again when the page was reloaded on the wizard.
      navigate('/dashboard', { replace: true });
    },
    { failure: '完成引导失败' },
  );
  const finish = () => finishing.run();

  const actions = [
    <Button key="start" type="primary" size="large" icon={<ArrowRightOutlined />} iconPlacement="end" onClick={() => setStep(1)}>
      开始设置
    </Button>,
    <Button key="next1" type="primary" size="large" disabled={fields.name.trim() === ''} loading={busy} onClick={saveStore}>
      下一步
    </Button>,
    <div key="next2" style={{ display: 'flex', gap: 8 }}>
      <Button size="large" disabled={busy} onClick={() => setStep(3)}>
        跳过
      </Button>
      <Button type="primary" size="large" loading={busy} onClick={applyTemplate}>
        下一步
      </Button>
    </div>,
    <Button key="finish" type="primary" size="large" icon={<CheckCircleOutlined />} loading={finishing.busy} onClick={finish}>
      进入系统
    </Button>,
  ];

  return (
    <div
      className="onboarding-page"
      style={{
        minHeight: '100vh',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 24,
        background: `linear-gradient(135deg, ${colors.warmWhite} 0%, ${colors.surface} 100%)`,
      }}
    >
      <div
        className="onboarding-card"
        style={{ width: '100%', maxWidth: 580, background: colors.surface, borderRadius: 20, boxShadow: '0 8px 40px rgba(0,0,0,0.08)', overflow: 'hidden' }}
      >
        <div style={{ padding: '24px 32px 8px' }}>
          <Steps current={step} size="small" items={STEP_TITLES.map((title) => ({ title }))} />
        </div>
        <div className="onboarding-content" style={{ padding: '24px 32px', minHeight: 380 }}>
          {step === 0 && <WelcomeStep storeName={shellStoreName} colors={colors} />}
          {step === 1 && (
            <StoreInfoStep
              fields={fields}
              phoneRefusal={phoneRefusal}
              onChange={(patch) => {
                if ('phone' in patch) setPhoneRefusal(null);
                setFields((f) => ({ ...f, ...patch }));
              }}
              colors={colors}
            />
          )}
          {step === 2 && <IndustryTemplateStep templates={templates} selected={selected} onSelect={setSelected} colors={colors} />}
          {step === 3 && <CompletionStep storeSaved={completed.has(1)} templateApplied={completed.has(2)} colors={colors} />}
        </div>
        <div
          className="onboarding-footer"
          style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', padding: '16px 32px', borderTop: `1px solid ${colors.borderColor}` }}
        >
          <div>{step >= 1 && <BackButton label="上一步" disabled={busy || finishing.busy} onClick={() => setStep((s) => s - 1)} />}</div>
          {actions[step]}
        </div>
      </div>
    </div>
  );
}

/**
 * The route /onboarding. Once the store has completed the wizard it leads to
 * the program instead, so a stray visit cannot apply a template over a
 * running store.
 */
export default function OnboardingPage() {
  const [state, setState] = useState<'checking' | 'open' | 'completed'>('checking');
  const setOnboardingCompleted = useAppStore((s) => s.setOnboardingCompleted);

  useEffect(() => {
    let live = true;
    // The shell's flag follows the answer, so the desktop tree does not lead back here.
    const completed = () => {
      if (!live) return;
      setOnboardingCompleted(true);
      setState('completed');
    };
    callCommand('check_onboarding').then(
      (done) => (done === true ? completed() : live && setState('open')),
      // Like the shell's start-up: a failing check never leads into the wizard.
      completed,
    );
    return () => {
      live = false;
    };
  }, [setOnboardingCompleted]);

  if (state === 'checking') {
    return (
      <div style={{ minHeight: '100vh', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
        <Spin size="large" />
      </div>
    );
  }
  if (state === 'completed') return <Navigate to="/" replace />;
  return <Wizard />;
}
