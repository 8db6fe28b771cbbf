export { SendsView } from "./SendsView";
