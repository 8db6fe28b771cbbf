export { AccountView } from "./AccountView";
export { deviceTypeName, deviceKind, deviceTypeNames } from "./devices";
