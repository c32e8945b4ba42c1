performance.mark('mv-script');

import { render } from 'preact';
import { RootView } from './app';
import './styles/index.css';

render(<RootView />, document.getElementById('root')!);
