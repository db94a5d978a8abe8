// The insights page's state: the customer list and the chosen customer, the service record
// dialog, the memory analysis, and the hand edits of the memory bank and the tags.
import { useRef, useState } from 'react';
import { App as KitApp } from 'antd';
import dayjs from 'dayjs';
import { DATE_FORMAT } from '@/lib/format';
import { callCommand } from '@/shell/bridge';
import { useSave } from '@/shell/useCommand';
import { aiErrorText, useAiErrorContent, useAiRun } from '@/features/ai/errors';
import { readMemoryAnalysis, type MemoryAnalysis } from '@/features/ai/memory';
import { reloadCustomer, useCustomerOptions } from '@/features/customer/loaders';
import type { CustomerRecord } from '@/features/customer/records';

export type Insights = ReturnType<typeof useInsights>;

export function useInsights() {
  const { message } = KitApp.useApp();
  const aiFailure = useAiErrorContent();
  const [search, setSearch] = useState('');
  const { options, loading, setOptions } = useCustomerOptions(search);
  const [selected, setSelected] = useState<CustomerRecord | null>(null);
  const [dialog, setDialog] = useState(false);
  const [date, setDate] = useState(dayjs().format(DATE_FORMAT));
  const [item, setItem] = useState('');
  const [notes, setNotes] = useState('');
  const [analysis, setAnalysis] = useState<MemoryAnalysis | null>(null);
  const [expanded, setExpanded] = useState<number | null>(null);
  const [editor, setEditor] = useState<'memory' | 'tags' | null>(null);
  const [editorText, setEditorText] = useState('');
  // The customer an action belongs to: a reply for another one is never shown on this one.
  const current = useRef<string | null>(null);

  const select = (c: CustomerRecord) => {
    current.current = c.id;
    setSelected(c);
    setAnalysis(null);
    setExpanded(null);
    setEditor(null);
  };

  const refresh = async (id: string) => {
    try {
      const fresh = await reloadCustomer(id);
      if (!fresh) return;
      setOptions((list) => list.map((o) => (o.value === id ? { ...o, raw: fresh } : o)));
      if (current.current === id) setSelected(fresh);
    } catch {
      // a failed refresh keeps what is shown
    }
  };

  const openEditor = (which: 'memory' | 'tags') => {
    if (!selected) return;
    setEditorText((which === 'memory' ? selected.memory_bank : selected.ai_tags) ?? '');
    setEditor(which);
  };
  const editorSave = useSave(
    async (id: string, which: 'memory' | 'tags', text: string) => {
      await callCommand('update_customer', { id, data: which === 'memory' ? { memory_bank: text } : { ai_tags: text } });
      await refresh(id);
    },
    { success: (_answer, _id, which) => (which === 'memory' ? '记忆库已保存' : '标签已保存'), failureText: (e) => aiErrorText(e, '保存失败') },
  );
  const saving = editorSave.busy;
  const saveEditor = async () => {
    if (!selected || !editor) return;
    if (await editorSave.run(selected.id, editor, editorText)) setEditor(null);
  };

  const extraction = useSave(
    async (id: string) => {
      await callCommand('ai_service_extract', { customerId: id, serviceText: `日期:${date}\n项目:${item}\n备注:${notes}` });
      await refresh(id);
      setDialog(false);
      setItem('');
      setNotes('');
      setDate(dayjs().format(DATE_FORMAT));
    },
    { success: '服务记录已录入记忆库', failureText: (e) => aiFailure(e, 'AI 提取失败') },
  );
  const extracting = extraction.busy;
  const extract = async () => {
    if (!selected || extracting) return;
    if (item.trim() === '' || notes.trim() === '') {
      message.warning('请填写项目和备注');
      return;
    }
    await extraction.run(selected.id);
  };

  const analysisRun = useAiRun();
  const analyzing = analysisRun.running;
  const analyze = async () => {
    if (!selected || analyzing) return;
    const id = selected.id;
    await analysisRun.run('分析失败', async () => {
      setAnalysis(null);
      setExpanded(null);
      const read = readMemoryAnalysis(await callCommand('ai_memory_analyze', { customerId: id }));
      if (current.current === id) setAnalysis(read);
      await refresh(id);
    });
  };
  return { search, setSearch, options, loading, selected, select, dialog, setDialog, date, setDate, item, setItem, notes, setNotes, analysis, setAnalysis, expanded, setExpanded, editor, editorText, setEditorText, openEditor, saving, saveEditor, extracting, extract, analyzing, analyze };
}
