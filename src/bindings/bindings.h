#pragma once

// The framework's Lua registration, one function per API area, called by
// registerFrameworkBindings in registration order. Thread: the main thread, during
// application start-up, before any script runs.

class Application;

// Everything the scripts see of the framework, in registration order.
void registerFrameworkBindings(Application& app);

// Core services: g_logger, g_resources, g_modules (and the class Module), g_dispatcher
// (and the classes Event and ScheduledEvent).
void registerCoreBindings();
// The application table g_app: its identity, life-cycle, frame-rate and drawing functions.
void registerApplicationBindings();
