import { api } from "../api/api";
import { errorMessage } from "../api/errors";
import { notify } from "../kit";

/**
 * Copies one stored field of an item. The native side reads the value from
 * the item and clears the clipboard later, so the page never holds it.
 */
export async function copyFieldToast(itemId: string, field: string, label: string): Promise<void> {
  try {
    await api.copyField(itemId, field);
  } catch (failure) {
    notify.error(errorMessage(failure));
    return;
  }
  notify.success(`${label} copiado — some da área de transferência em alguns segundos`);
}
