import { describe, expect, it } from 'vitest';
import { megabyteEdit, megabyteText, numberFieldValue, setValueAt, valueAt } from './bellRecord';

describe('a number field', () => {
  it.each([
    ['8080', 8080],
    ['-1', -1],
    ['8000.5', 8000.5],
    ['', ''],
    ['  ', '  '],
    ['12a', '12a'],
    ['Infinity', 'Infinity'],
  ])('"%s" puts %j into its key', (text, stored) => {
    expect(numberFieldValue(text)).toBe(stored);
  });
});

describe('the memory-cache field', () => {
  it.each([
    ['100mb', '100'],
    ['512mb', '512'],
    ['mb', '100'],
    ['', '100'],
    [undefined, '100'],
    ['1gb', '1gb'],
    ['100MB', '100MB'],
  ])('shows %j as "%s"', (capacity, text) => {
    expect(megabyteText(capacity)).toBe(text);
  });

  it.each([
    ['512', '512', '512mb'],
    ['5a1b2', '512', '512mb'],
    ['-3', '3', '3mb'],
    ['', '', '0mb'],
    ['mb', '', '0mb'],
  ])('typing "%s" keeps "%s" and stores "%s"', (typed, text, capacity) => {
    expect(megabyteEdit(typed)).toEqual({ text, capacity });
  });

  it('shows an emptied field as 0 once its capacity is stored', () => {
    expect(megabyteText(megabyteEdit('').capacity)).toBe('0');
  });
});

describe('an option by its path', () => {
  it('reads and writes nested keys and leaves their neighbours alone', () => {
    const record = { port: 1, backups: { chat: { enabled: true, maxTotalBackups: -1 } } };
    expect(valueAt(record, 'backups.chat.enabled')).toBe(true);
    expect(valueAt(record, 'backups.common.numberOfBackups')).toBeUndefined();
    expect(valueAt(record, 'port.x')).toBeUndefined();

    setValueAt(record, 'backups.chat.enabled', false);
    setValueAt(record, 'port', '');
    expect(record).toEqual({ port: '', backups: { chat: { enabled: false, maxTotalBackups: -1 } } });
    expect(() => setValueAt(record, 'ssl.enabled', true)).toThrow('no record at ssl.enabled');
  });
});
