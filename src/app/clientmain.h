#pragma once

class InstanceChannel;

// The client module's entry point. The launcher (main.cpp) makes the application object, takes
// the single-instance guard and only then loads the module, looks this function up by its name
// and calls it; it returns the event loop's result. channel carries the show requests of later
// starts to this instance; it is null when the guard could not be set up.
extern "C" int tarnixClientMain(InstanceChannel *channel);

using TarnixClientMain = decltype(&tarnixClientMain);

// The symbol the launcher looks up in the module.
constexpr char TarnixClientMainSymbol[] = "tarnixClientMain";

// Run by the launcher before it makes the application object, in a build whose engine needs
// the process first: WebKitGTK starts GTK before Qt.
extern "C" void tarnixClientPrepare(int *argc, char ***argv);

using TarnixClientPrepare = decltype(&tarnixClientPrepare);

constexpr char TarnixClientPrepareSymbol[] = "tarnixClientPrepare";
