/*
 * Defines the shared settings object that the menu and help code read.
 */
#include "catalogue/settings.h"

CatalogueSettings catalogue_settings;
