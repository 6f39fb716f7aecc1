// Replaced by the level-2 layout writer.
