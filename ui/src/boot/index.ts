// The boot loader script: the first script of the page. The application script and the binding
// scripts import what they share from the modules beside this one (the command call, event
// channels and resource handles, the host test, the staged-bundle path's version rule, digest
// and booted mark, the version); the page build keeps those modules in the boot loader's file,
// so every script of the page uses one copy of them.

import { runBootLoader } from "./boot-loader";

// Last step of the boot loader's evaluation; nothing waits for it.
void runBootLoader();
