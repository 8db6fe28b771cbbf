import { api, errorMessage } from "../api";
import { notify } from "../kit";

/** Copies a text and says so: "{label} copiado", or the failure. */
export async function copyWithToast(text: string, label: string): Promise<boolean> {
  try {
    await api.copyText(text);
    notify.success(`${label} copiado`);
    return true;
  } catch (failure) {
    notify.error(errorMessage(failure));
    return false;
  }
}
