// Explosions: the frame of the explosion atlas, unlit, added onto what is behind it by the texture's alpha
// and the vertex colour. Both faces are drawn (an explosion's quads are turned at random) and no depth is
// written, so the stacked quads of one explosion never hide each other. The explosion's point light falls on
// the lit objects around it, not on itself.
texture tex0;

technique Light
{
    pass P0
    {
        Lighting         = FALSE;
        ZEnable          = TRUE;
        ZWriteEnable     = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend         = SrcAlpha;
        DestBlend        = One;
        CullMode         = None;

        Texture[0]   = <tex0>;
        ColorOp[0]   = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0]   = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1]   = Disable;
        AlphaOp[1]   = Disable;
    }
}
