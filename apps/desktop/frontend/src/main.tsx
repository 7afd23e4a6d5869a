import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { setLightWindowAppearance } from './bridge/shellRuntime';
import { LocaleProvider } from './context/LocaleProvider';
import './kit/kit.css';
import './styles.css';

// Once per page load, outside React so strict mode's double effects cannot repeat it.
void setLightWindowAppearance();

const container = document.getElementById('root');
if (!container) {
  throw new Error('root element missing from index.html');
}

createRoot(container).render(
  <StrictMode>
    <LocaleProvider>
      <App />
    </LocaleProvider>
  </StrictMode>,
);
