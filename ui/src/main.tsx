import { render } from 'preact';
import { RootView } from './app';

render(<RootView />, document.getElementById('root')!);
