// 话术库: the favourite scripts of this device, each opened again, copied, deleted or marked
// with what came of it.
import { Button, Modal, Tag } from 'antd';
import { CopyOutlined, DeleteOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { EmptyState } from '@/features/ai/components';
import { resetOutcome, scriptCopyText } from '@/features/ai/scripts';
import { cardStyle } from '@/features/ai/styles';
import type { SalesScripts } from './useSalesScripts';

export function FavoritesLibrary({ state }: { state: SalesScripts }) {
  const colors = useBeautyColors();
  const copy = useCopy();
  const { message, favorites, changeFavorites, library, setLibrary, options, setCustomer, setDilemma, setTone, setResult, mark } = state;
  return (
    <Modal title="话术库" open={library} width={680} footer={null} onCancel={() => setLibrary(false)} styles={{ body: { maxHeight: 520, overflowY: 'auto' } }}>
      {favorites.length === 0 ? (
        <EmptyState text="暂无收藏的话术">
          <div>生成话术后点击收藏，话术会保存在这里</div>
        </EmptyState>
      ) : (
        favorites.map((f) => (
          <div key={f.id} className="ai-favorite" data-outcome={f.outcome ?? ''} style={{ ...cardStyle(colors), marginBottom: 8, borderColor: f.outcome === 'converted' ? '#52C41A' : colors.cardBorder }}>
            <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
              <span>
                <b>{f.customerName}</b> {f.outcome === 'converted' && <Tag color="green"> 实战验证</Tag>}
                {f.outcome === 'partial' && <Tag color="orange">部分成交</Tag>}
                {f.targetProductName && <Tag>{f.targetProductName}</Tag>} <span style={{ color: colors.secondaryText }}>{dayjs(f.timestamp).format('YYYY/M/D')}</span>
              </span>
              <DeleteOutlined
                className="ai-favorite-delete"
                onClick={() => {
                  changeFavorites(favorites.filter((x) => x.id !== f.id));
                  message.success('已删除');
                }}
              />
            </div>
            <div style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>{`困境：${f.dilemma}`}</div>
            <div style={{ display: 'flex', gap: 6, marginTop: 6, flexWrap: 'wrap' }}>
              <Button
                size="small"
                className="ai-favorite-view"
                onClick={() => {
                  setCustomer(options.find((o) => o.value === f.customerId)?.raw ?? { id: f.customerId, name: f.customerName });
                  setDilemma(f.dilemma);
                  setTone(f.tone);
                  setResult(f.result);
                  setLibrary(false);
                }}
              >
                查看话术
              </Button>
              <Button size="small" icon={<CopyOutlined />} onClick={() => copy(scriptCopyText(f.result.script))}>
                {' 复制'}
              </Button>
              {f.outcome === undefined ? (
                <>
                  <Button size="small" className="ai-favorite-converted" onClick={() => mark(f.id, 'converted')}>
                    {' 成交'}
                  </Button>
                  <Button size="small" className="ai-favorite-partial" onClick={() => mark(f.id, 'partial')}>
                    部分
                  </Button>
                  <Button size="small" className="ai-favorite-not" onClick={() => mark(f.id, 'not_converted')}>
                    未成交
                  </Button>
                </>
              ) : (
                <Button size="small" className="ai-favorite-reset" onClick={() => mark(f.id, resetOutcome(f.outcome))}>
                  重置
                </Button>
              )}
            </div>
          </div>
        ))
      )}
    </Modal>
  );
}
