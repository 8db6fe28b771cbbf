// The console's CSV files: ";" between cells, a line feed between lines and
// none after the last, every cell guarded against spreadsheet formulas.

const formulaStart = /^[=+\-@\t\r]/;
const needsQuotes = /[";\n\r,]/;

export function csvCell(text: string): string {
  const guarded = formulaStart.test(text) ? `'${text}` : text;
  return needsQuotes.test(guarded) ? `"${guarded.replaceAll('"', '""')}"` : guarded;
}

export function csvText(rows: readonly (readonly string[])[]): string {
  return rows.map((row) => row.map(csvCell).join(";")).join("\n");
}
