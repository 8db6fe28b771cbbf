import { render } from "@testing-library/react";
import { Sentence } from "./containers";

describe("a sentence's verbs with a pronoun", () => {
  it.each([
    ["O Tessary não guarda nem consegue recuperá-la.", ["recuperá-la."]],
    ["Mínimo de 12 caracteres, para o caso de você esquecê-la. Lembre-se dela.", ["esquecê-la.", "Lembre-se"]],
    ["padaria-nova.tessary.com.br está disponível", []],
    ["Código ABCD-EFGH-JKMN", []],
    ["Sem hífen algum", []],
  ])("%s keeps whole: %j", (text, kept) => {
    const { container } = render(
      <p>
        <Sentence text={text} />
      </p>,
    );
    expect([...container.querySelectorAll(".ts-nowrap")].map((span) => span.textContent)).toEqual(kept);
    expect(container.textContent).toBe(text);
  });
});
