export * from "./schemas";
export { validateInput, type ValidationResult } from "./validate";
export { ptBRErrorMap } from "./messages";
export { scalarLength, stripSpacesAndHyphens, trimWhiteSpace } from "./text";
