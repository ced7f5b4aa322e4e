// State shared across the launcher's screens.
