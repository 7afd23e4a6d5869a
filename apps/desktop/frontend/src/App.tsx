import { useSaveFlushBridge } from './hooks/useSaveFlushBridge';

export function App() {
  useSaveFlushBridge();

  return (
    <main className="quillmere-app">
      <h1 className="quillmere-app-name">quillmere</h1>
    </main>
  );
}
