import { useState } from 'react';
import { Button, Card, Input, InputNumber, Tag } from 'antd';
import { CrownOutlined } from '@ant-design/icons';
import { callCommand } from '@/shell/bridge';
import { PermissionGuard } from '@/shell/guards';
import { unwrapList } from '@/shell/reply';
import { useBeautyColors } from '@/shell/themeStore';
import { useCommand, useSave } from '@/shell/useCommand';
import { buildLevelConfig, fieldNumber, joinBenefits, levelCardTexts, levelRefusal, splitBenefits, startEdit, type MemberLevelRow, type PendingLevel } from './memberLevel';

const label = (text: string, secondary: string) => <div style={{ fontSize: 12, color: secondary }}>{text}</div>;

function LevelTabContent() {
  const colors = useBeautyColors();
  const loaded = useCommand(async () => unwrapList<MemberLevelRow>(await callCommand('get_member_levels')), [], {
    onError: (e) => console.error('加载会员等级失败:', e),
  });
  const levels = loaded.data ?? [];
  const [editing, setEditing] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingLevel | null>(null);
  const saving = useSave((row: MemberLevelRow, level: PendingLevel) => callCommand('update_member_level', { config: buildLevelConfig(row, level) }), {
    success: '等级配置已保存',
  });
  // The benefits as typed: the list drops empty pieces, the field must keep a comma just typed.
  const [benefitsText, setBenefitsText] = useState('');
  // The editor is no antd form, so a refused value is shown in the editor until the next change.
  const [fieldError, setFieldError] = useState<string | null>(null);

  const save = async (row: MemberLevelRow) => {
    if (!pending) return;
    const refusal = levelRefusal(pending);
    if (refusal) {
      setFieldError(refusal);
      return;
    }
    if (!(await saving.run(row, pending))) return;
    setEditing(null);
    setPending(null);
    await loaded.reload();
  };

  const set = (patch: Partial<PendingLevel>) => {
    setFieldError(null);
    setPending((p) => (p ? { ...p, ...patch } : p));
  };

  return (
    <Card className="member-level-tab" variant="borderless" loading={loaded.loading} style={{ borderRadius: 16, boxShadow: colors.shadowCard }}>
      <h4 style={{ color: colors.darkText, margin: 0, fontSize: 16 }}>
        <CrownOutlined style={{ color: colors.roseGold, marginRight: 8 }} />
        会员等级设置
      </h4>
      <div style={{ color: colors.secondaryText, margin: '4px 0 16px' }}>配置各等级的升级条件、折扣率和权益。</div>
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 16 }}>
        {levels.map((row) => {
          const inEdit = editing === row.level && pending !== null;
          const t = levelCardTexts(row);
          return (
            <Card
              key={row.level}
              className="level-card"
              data-level={row.level}
              size="small"
              style={{ borderRadius: 12, border: `2px solid ${inEdit ? row.color : `${row.color}40`}`, overflow: 'hidden' }}
              styles={{ body: { paddingTop: 0 } }}
            >
              <div style={{ height: 4, background: row.color, margin: '0 -12px 10px' }} />
              {inEdit && pending ? (
                <div className="level-editor" style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
                  {label('等级名称', colors.secondaryText)}
                  <Input size="small" className="edit-label" value={pending.label} onChange={(e) => set({ label: e.target.value })} />
                  <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
                    <div>
                      {label('升级消费 (元)', colors.secondaryText)}
                      <InputNumber size="small" className="edit-spending" style={{ width: '100%' }} value={pending.min_spending} onChange={(v) => set({ min_spending: fieldNumber(v) })} />
                    </div>
                    <div>
                      {label('折扣 (%)', colors.secondaryText)}
                      <InputNumber size="small" className="edit-discount" style={{ width: '100%' }} value={pending.discountPercent} onChange={(v) => set({ discountPercent: fieldNumber(v) })} />
                    </div>
                  </div>
                  {label('积分倍率', colors.secondaryText)}
                  <InputNumber size="small" className="edit-points" step={0.1} style={{ width: '100%' }} value={pending.pointsRate} onChange={(v) => set({ pointsRate: fieldNumber(v) })} />
                  {label('权益 (逗号分隔)', colors.secondaryText)}
                  <Input size="small" className="edit-benefits" value={benefitsText}
                    onChange={(e) => {
                      setBenefitsText(e.target.value);
                      set({ benefits: splitBenefits(e.target.value) });
                    }} />
                  {fieldError && (
                    <div className="level-error" role="alert" style={{ color: colors.errorRed, fontSize: 12 }}>
                      {fieldError}
                    </div>
                  )}
                  <div style={{ display: 'flex', gap: 8, marginTop: 4 }}>
                    <Button size="small" type="primary" loading={saving.busy} onClick={() => void save(row)}>
                      保存
                    </Button>
                    <Button
                      size="small"
                      onClick={() => {
                        setEditing(null);
                        setPending(null);
                      }}
                    >
                      取消
                    </Button>
                  </div>
                </div>
              ) : (
                <div>
                  <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
                    <span className="level-label" style={{ fontWeight: 700, fontSize: 16, color: row.color }}>
                      {row.label}
                    </span>
                    <Button
                      size="small"
                      type="link"
                      onClick={() => {
                        const p = startEdit(row);
                        setFieldError(null);
                        setEditing(row.level);
                        setPending(p);
                        setBenefitsText(joinBenefits(p.benefits));
                      }}
                    >
                      编辑
                    </Button>
                  </div>
                  <div className="level-lines" style={{ fontSize: 12, color: colors.secondaryText, lineHeight: 2 }}>
                    <div>
                      累计消费门槛：<strong>{t.threshold}</strong>
                    </div>
                    <div>
                      消费折扣：<strong>{t.discount}</strong>
                      {t.saving}
                    </div>
                    <div>
                      积分倍率：<strong>{t.points}</strong>
                    </div>
                    {t.benefits.length > 0 && (
                      <div>
                        专属权益：
                        {t.benefits.map((b, i) => (
                          <Tag key={i} color={row.color} style={{ fontSize: 11, margin: 2 }}>
                            {b}
                          </Tag>
                        ))}
                      </div>
                    )}
                  </div>
                </div>
              )}
            </Card>
          );
        })}
      </div>
    </Card>
  );
}

/** The settings tab 会员等级: one card per member level, each editable in place. */
export function MemberLevelTab() {
  return <PermissionGuard permission="settings.member_levels" element={<LevelTabContent />} />;
}
