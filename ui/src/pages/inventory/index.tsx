import { BackButton } from '@/shell/BackButton';
import { useBeautyColors } from '@/shell/themeStore';
import { CategoryDialog } from './CategoryDialog';
import { InventoryHome } from './InventoryHome';
import { ProductDialog } from './ProductDialog';
import { ProductsView } from './ProductsView';
import { RecordsView } from './RecordsView';
import { StockDialog, StockPicker } from './StockDialogs';
import { StocktakeView } from './StocktakeView';
import { useInventory, useInventoryKeys } from './useInventory';

/** The desktop inventory page: figures, movements, stock in and out, stock-takes, ledger and goods. */
export default function InventoryPage() {
  const colors = useBeautyColors();
  const keys = useInventoryKeys();
  const inv = useInventory();
  const { view, setView, goods, categories, dialogs } = inv;

  return (
    <div className="inventory-page">
      <div style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 16 }}>
        {view !== 'home' && <BackButton onClick={() => setView('home')} />}
        <div>
          <h3 style={{ margin: 0, color: colors.darkText }}>进销存管理</h3>
          <div style={{ color: colors.secondaryText, fontSize: 14 }}>入库、出库、盘点</div>
        </div>
      </div>
      {view === 'home' && <InventoryHome inv={inv} />}
      {view === 'products' && keys.manage && <ProductsView inv={inv} />}
      {view === 'records' && <RecordsView inv={inv} />}
      {view === 'stocktake' && keys.stocktaking && (
        <StocktakeView goods={goods} takings={inv.takings} mode={inv.stocktakeMode} onMode={inv.setStocktakeMode} onSubmit={inv.submitTaking} />
      )}

      <StockPicker
        kind={dialogs.picker}
        goods={goods}
        onClose={() => dialogs.setPicker(null)}
        onPick={(g) => {
          const kind = dialogs.picker;
          dialogs.setPicker(null);
          if (kind) dialogs.setMoving({ kind, good: g });
        }}
      />
      <StockDialog moving={dialogs.moving} onClose={() => dialogs.setMoving(null)} onSubmit={inv.submitStock} />
      <ProductDialog
        open={dialogs.editing !== undefined}
        good={dialogs.editing ?? null}
        categories={categories}
        onClose={() => dialogs.setEditing(undefined)}
        onSaved={() => {
          dialogs.setEditing(undefined);
          inv.afterStockChange();
        }}
      />
      <CategoryDialog open={dialogs.categoryOpen} categories={categories} onClose={() => dialogs.setCategoryOpen(false)} onChanged={() => void inv.loadCategories()} />
    </div>
  );
}
