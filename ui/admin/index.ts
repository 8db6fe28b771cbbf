export { AdminMembers } from "./AdminMembers";
