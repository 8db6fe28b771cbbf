export { PasswordGenerator, GeneratorView } from "./PasswordGenerator";
export * from "./options";
