/*
 * Clones the project into a copy that the caller alone owns.
 */
#include "device/ProjectSnapshot.h"

std::unique_ptr<Project> ProjectSnapshot::take(const Project& project)
{
    return project.clone();
}
