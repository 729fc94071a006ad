#pragma once

class Application;
class CommandHost;

// The host the editors' commands change the project through: the application's main window. Null while
// the application has none.
CommandHost* commandHost(Application* application);
