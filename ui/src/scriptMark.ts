// Marks the start of the page's script for the start-up benchmark. It must be the first import
// of main.tsx: imports are evaluated in order, so a mark written as main.tsx's first statement
// would only run after every imported module had been evaluated.
performance.mark('mv-script');
