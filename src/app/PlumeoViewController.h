// PlumeoViewController: the Plumeo product of the workflow controller: its name, its photo-share
// credentials and texts, and the Plumeo look (PlumeoImageProcessor).
//
// Thread: main.
#pragma once

#include "app/PlumeoViewControllerBase.h"

class PlumeoViewController : public PlumeoViewControllerBase {
    Q_OBJECT
public:
    using PlumeoViewControllerBase::PlumeoViewControllerBase;

    void setProp() override;
    std::unique_ptr<ImageProcessorBase> getImageProcessor() override;
    std::unique_ptr<ProgressViewController> getProgressViewController() override;

protected:
    PhotoAlbum::Metadata metadataForResult() const override;
};
