export * from "./schemas";
export { firstRefusal, validateInput, type ValidationResult } from "./validate";
export { ptBRErrorMap } from "./messages";
export { scalarLength, stripSpacesAndHyphens, trimWhiteSpace } from "./text";
