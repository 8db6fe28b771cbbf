/** The page's root until the real application root lands: it only shows that the page started. */
export function StartedRoot() {
  return (
    <main className="ts-started" data-started="true">
      <h1>Tessary</h1>
      <p>Iniciando</p>
    </main>
  );
}
