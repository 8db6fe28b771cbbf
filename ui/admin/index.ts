export { AdminMembers } from "./AdminMembers";
export { AdminRoles } from "./AdminRoles";
export { AdminPolicies } from "./AdminPolicies";
export { AdminSso } from "./AdminSso";
export { AdminWorkspace } from "./AdminWorkspace";
export { AdminOverview } from "./AdminOverview";
